# Several short real encodes in chunks on a shared machine.
set_tests_properties(tst_chunkedrun PROPERTIES TIMEOUT 600)
