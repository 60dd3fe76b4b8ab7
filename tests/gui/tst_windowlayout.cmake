# The same checks on a 1280x720 screen and at twice the scale (on a screen
# of 3200x2000 pixels, 1600x1000 at that scale).
set(_screens ${CMAKE_CURRENT_SOURCE_DIR}/gui/screens)
set_tests_properties(tst_windowlayout PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${_screens}/wide.json;QT_LOGGING_RULES=qt.qpa.*=false")
add_test(NAME tst_windowlayout_720p COMMAND tst_windowlayout)
set_tests_properties(tst_windowlayout_720p PROPERTIES TIMEOUT 300 ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${_screens}/small.json;QT_LOGGING_RULES=qt.qpa.*=false")
add_test(NAME tst_windowlayout_scale2 COMMAND tst_windowlayout)
set_tests_properties(tst_windowlayout_scale2 PROPERTIES TIMEOUT 300 ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${_screens}/hidpi.json;QT_SCALE_FACTOR=2;QT_LOGGING_RULES=qt.qpa.*=false")
