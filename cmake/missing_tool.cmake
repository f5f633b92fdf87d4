# Run as a test in place of one whose tool was not found: fails, naming the Debian package.
# cmake -DTEST=NAME -DTOOL=PROGRAM -DPACKAGE=DEBIAN_PACKAGE -P missing_tool.cmake
message(FATAL_ERROR "${TEST}: ${TOOL} was not found when this build was configured: install the "
                    "Debian package ${PACKAGE} (bash tools/setup.sh installs everything the tests need) "
                    "and configure again")
