# Run by CPack before it builds the package: drops installed files that are for tests only.
file(GLOB_RECURSE tidora_test_only "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/reddit-sandbox"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/reddit-sandbox")
if(tidora_test_only)
  file(REMOVE ${tidora_test_only})
endif()
