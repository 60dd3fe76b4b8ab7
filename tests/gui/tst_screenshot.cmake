# The screenshot goes to build/screenshots/; the metainfo names it.
target_compile_definitions(tst_screenshot PRIVATE
  SCREENSHOT_PATH="${CMAKE_BINARY_DIR}/screenshots/main-window.png"
  METAINFO_PATH="${CMAKE_SOURCE_DIR}/data/desktop/example.zendrel.Zendrel.metainfo.xml")
