# Tests that drive the real launcher window under Xvfb through WebKitWebDriver.
# Sets CORVELLE_WINDOW_TESTS_AVAILABLE and offers corvelle_add_window_test().
include_guard(DIRECTORY)

find_program(CORVELLE_XVFB_RUN xvfb-run)
find_program(CORVELLE_WEBKIT_WEBDRIVER WebKitWebDriver)
find_program(CORVELLE_DBUS_RUN_SESSION dbus-run-session)
find_package(Python3 COMPONENTS Interpreter)

set(CORVELLE_WINDOW_TESTS_AVAILABLE ON)
if(NOT TARGET CorvelleLauncher)
  set(CORVELLE_WINDOW_TESTS_AVAILABLE OFF)
elseif(NOT CORVELLE_XVFB_RUN OR NOT CORVELLE_WEBKIT_WEBDRIVER OR NOT CORVELLE_DBUS_RUN_SESSION OR NOT Python3_FOUND)
  message(WARNING "xvfb-run, WebKitWebDriver, dbus-run-session or python3 missing: the real-window tests are not registered")
  set(CORVELLE_WINDOW_TESTS_AVAILABLE OFF)
endif()

# Runs a python test script of the calling folder under its own Xvfb display
# and on its own session bus, even when the developer's desktop has one: the
# launcher is single-instance per session bus, and a test must neither find
# the developer's running launcher nor another test's.
function(corvelle_add_window_test name script)
  add_test(NAME ${name}
    COMMAND ${CORVELLE_DBUS_RUN_SESSION} --
            ${CORVELLE_XVFB_RUN} -a -s "-screen 0 1600x1000x24"
            ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${script})
endfunction()
