# The profile reader and its cipher with what they need, for the targets
# that build them on their own (the profilecrypt tool and the fuzz target):
# Qt Core and Nettle are enough.
get_filename_component(_zendrel_engine_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ZENDREL_PROFILE_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Profile.cpp ${CMAKE_CURRENT_LIST_DIR}/Profile.h
  ${CMAKE_CURRENT_LIST_DIR}/ProfileCipher.cpp ${CMAKE_CURRENT_LIST_DIR}/ProfileCipher.h
  ${_zendrel_engine_dir}/program/Errors.cpp ${_zendrel_engine_dir}/program/Errors.h)
get_filename_component(ZENDREL_PROFILE_READER_INCLUDE ${_zendrel_engine_dir}/.. ABSOLUTE)
