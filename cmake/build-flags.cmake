# The build type and flags of build/, which scripts/run and scripts/build share (cmake -C):
# optimised as a release is, with line tables only (-g1), so that a backtrace or a debugger
# names files and lines, at much less compile time than full debug information (-g).
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
