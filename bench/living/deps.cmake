# bench-living starts the build's launcher on the build's sample device.
target_compile_definitions(bench-${name} PRIVATE TAVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench-${name} tavo-launcher tavo-send tavo-peer device)
