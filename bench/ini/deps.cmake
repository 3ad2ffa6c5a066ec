# The baselines that bench-ini loads the same files with: SimpleIni (Debian
# keeps its template instances in libsimpleini) and inih.
pkg_check_modules(SIMPLEINI REQUIRED IMPORTED_TARGET simpleini)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
target_link_libraries(bench-${name} PRIVATE PkgConfig::SIMPLEINI PkgConfig::INIH)
