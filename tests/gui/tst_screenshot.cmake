# The screenshots go to build/screenshots/; the metainfo names the first.
# The screen is a 1600x1000 one, so the maximised window shows what a
# user of such a screen sees.
target_compile_definitions(tst_screenshot PRIVATE
  SCREENSHOT_PATH="${CMAKE_BINARY_DIR}/screenshots/main-window.png"
  METAINFO_PATH="${CMAKE_SOURCE_DIR}/data/desktop/example.zendrel.Zendrel.metainfo.xml")
set_tests_properties(tst_screenshot PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/gui/screens/wide.json;QT_LOGGING_RULES=qt.qpa.*=false")
