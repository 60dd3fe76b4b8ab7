# zendrel-cli's tests, all without Qt Gui: the command line and the queue
# estimate in process, the program itself run as a process on real clips,
# and GNU parallel spreading a folder over two job slots.
zendrel_add_engine_test(cli_commandline ${CMAKE_CURRENT_LIST_DIR}/cli_commandline.cpp)
target_link_libraries(cli_commandline PRIVATE zendrel_cli)
zendrel_add_engine_test(cli_queueestimator ${CMAKE_CURRENT_LIST_DIR}/cli_queueestimator.cpp)
zendrel_add_engine_test(cli_probepriority ${CMAKE_CURRENT_LIST_DIR}/cli_probepriority.cpp)
zendrel_add_engine_test(cli_convert ${CMAKE_CURRENT_LIST_DIR}/cli_convert.cpp TIMEOUT 600)
add_dependencies(cli_convert zendrel-cli)
# Two programs racing for one output name.
zendrel_add_engine_test(cli_race ${CMAKE_CURRENT_LIST_DIR}/cli_race.cpp TIMEOUT 600)
add_dependencies(cli_race zendrel-cli)

# GNU parallel over a folder of real clips, two job slots.
add_test(NAME cli_parallel
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cli_parallel.sh ${ZENDREL_PROGRAM_DIR} $<TARGET_FILE:libm9s>)
set_tests_properties(cli_parallel PROPERTIES TIMEOUT 300)

# GNU parallel over two ssh logins to a real sshd on loopback
# (sshd_loopback.sh; exit 77, a skip, only where sshd is not installed).
foreach(name cli_parallel_ssh cli_chunks_ssh)
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${name}.sh ${ZENDREL_PROGRAM_DIR} $<TARGET_FILE:libm9s>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()

# One file in chunks: real encodes, a run killed and started again, the
# steps by hand.
zendrel_add_engine_test(cli_chunks ${CMAKE_CURRENT_LIST_DIR}/cli_chunks.cpp TIMEOUT 600)
add_dependencies(cli_chunks zendrel-cli)
