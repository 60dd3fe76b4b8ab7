# The notification at a queue's end goes to a stand-in daemon on a bus of the
# test's own (the fakes are made in engine/desktop.cmake).
target_compile_definitions(tst_queuenotify PRIVATE
  FAKE_NOTIFICATIONS_PROGRAM="$<TARGET_FILE:zendrel_fake_notifications>")
target_include_directories(tst_queuenotify PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine/fakes)
target_link_libraries(tst_queuenotify PRIVATE Qt6::DBus)
add_dependencies(tst_queuenotify zendrel_fake_notifications)
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
  set_target_properties(tst_queuenotify PROPERTIES TEST_LAUNCHER "dbus-run-session;--")
else()
  set_target_properties(tst_queuenotify PROPERTIES CROSSCOMPILING_EMULATOR "dbus-run-session;--")
endif()
