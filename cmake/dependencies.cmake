# Everything comes from Debian's packages; scripts/install-deps.sh installs them.
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(date REQUIRED CONFIG)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
find_package(GTest REQUIRED)

# Asio is used header-only, with coroutines and without deprecated names.
add_library(tavelo_asio INTERFACE)
target_link_libraries(tavelo_asio INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(tavelo_asio INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_HAS_STD_INVOKE_RESULT)
