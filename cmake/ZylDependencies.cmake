# Imported targets for every library the components link. Each is installed
# by scripts/install-deps.sh from Debian's packages.

find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

# Standalone asio is header-only and ships no CMake package.
find_path(ZYL_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zyl_asio INTERFACE)
target_include_directories(zyl_asio SYSTEM INTERFACE ${ZYL_ASIO_INCLUDE_DIR})
target_compile_definitions(zyl_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zyl_asio INTERFACE Threads::Threads)
add_library(zyl::asio ALIAS zyl_asio)

# Debian's Mbed TLS 2.28 has neither CMake nor pkg-config files.
find_path(ZYL_MBEDTLS_INCLUDE_DIR mbedtls/ecp.h REQUIRED)
find_library(ZYL_MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(zyl_mbedcrypto UNKNOWN IMPORTED)
set_target_properties(zyl_mbedcrypto PROPERTIES
  IMPORTED_LOCATION ${ZYL_MBEDCRYPTO_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ZYL_MBEDTLS_INCLUDE_DIR})
add_library(zyl::mbedcrypto ALIAS zyl_mbedcrypto)

if(ZYL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZYL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
