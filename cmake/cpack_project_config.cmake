# Read by cpack when it runs: the archive writers take their time stamps from
# SOURCE_DATE_EPOCH, so it is set here to the time the build recorded unless
# the caller set one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_QMCFG_SOURCE_DATE_EPOCH}")
endif()
