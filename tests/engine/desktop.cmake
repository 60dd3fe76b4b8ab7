# Tests of the desktop services of the engine: sleep lock, end-of-queue
# notification, media probe. Included from tests/CMakeLists.txt once
# zendrel_add_engine_test() exists.

# Stand-in bus services the tests start on their private session bus.
add_executable(zendrel_fake_login1 ${CMAKE_CURRENT_LIST_DIR}/fakes/FakeLogin1.cpp)
add_executable(zendrel_fake_notifications ${CMAKE_CURRENT_LIST_DIR}/fakes/FakeNotifications.cpp)
foreach(fake zendrel_fake_login1 zendrel_fake_notifications)
  target_sources(${fake} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fakes/FakeBusService.h)
  target_link_libraries(${fake} PRIVATE Qt6::Core Qt6::DBus)
endforeach()

zendrel_add_engine_test(tst_sleepinhibitor ${CMAKE_CURRENT_LIST_DIR}/tst_sleepinhibitor.cpp)
zendrel_add_engine_test(tst_desktopnotifier ${CMAKE_CURRENT_LIST_DIR}/tst_desktopnotifier.cpp)
zendrel_add_engine_test(tst_mediaprobe ${CMAKE_CURRENT_LIST_DIR}/tst_mediaprobe.cpp)
zendrel_add_engine_test(tst_runnersleeplock ${CMAKE_CURRENT_LIST_DIR}/tst_runnersleeplock.cpp)

foreach(t tst_sleepinhibitor tst_runnersleeplock)
  target_compile_definitions(${t} PRIVATE FAKE_LOGIN1_PROGRAM="$<TARGET_FILE:zendrel_fake_login1>")
endforeach()
target_compile_definitions(tst_desktopnotifier PRIVATE
  FAKE_NOTIFICATIONS_PROGRAM="$<TARGET_FILE:zendrel_fake_notifications>")
foreach(t tst_sleepinhibitor tst_desktopnotifier tst_runnersleeplock)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fakes)
  target_link_libraries(${t} PRIVATE Qt6::DBus)
  add_dependencies(${t} zendrel_fake_login1 zendrel_fake_notifications)
  # Each D-Bus test gets a bus of its own, started and ended around it, so
  # it never meets the desktop's real services and tests can run in
  # parallel. CMake before 3.29 prefixes a test's command with the emulator
  # property even when not cross-compiling (policy CMP0158 unset).
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    set_target_properties(${t} PROPERTIES TEST_LAUNCHER "dbus-run-session;--")
  else()
    set_target_properties(${t} PROPERTIES CROSSCOMPILING_EMULATOR "dbus-run-session;--")
  endif()
endforeach()
