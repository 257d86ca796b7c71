# The window of kl8-export (wxWidgets 3.2). Only app/ depends on wx.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv)

add_library(kl8_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/icon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_date_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_date_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_fatal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_notice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_text.cpp
)
target_include_directories(kl8_window SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kl8_window PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(kl8_window PUBLIC ${wxWidgets_CXX_FLAGS})
target_link_libraries(kl8_window PUBLIC kl8_build_settings kl8_cli ${wxWidgets_LIBRARIES})

# The window as a module of its own (build/kl8-export-window.so), which kl8-export loads only
# when it opens the window, so that a command-line run never loads wxWidgets and GTK. The
# module keeps the static libraries' symbols to itself.
add_library(kl8-export-window MODULE ${CMAKE_CURRENT_LIST_DIR}/window_module_entry.cpp)
set_target_properties(kl8-export-window PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(kl8-export-window PRIVATE kl8_window)
target_link_options(kl8-export-window PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)

target_sources(kl8-export PRIVATE ${CMAKE_CURRENT_LIST_DIR}/window_module_posix.cpp)
target_link_libraries(kl8-export PRIVATE ${CMAKE_DL_LIBS})
# KL8_MODULE_DIR: where the build puts the module, for copies of the program elsewhere (the
# window tests make some). Not in the package's build: the installed program finds its module
# from its own place only, and carries no path of the build.
target_compile_definitions(kl8-export PRIVATE KL8_WITH_WINDOW)
if(NOT KL8_PACKAGE_DEB)
    target_compile_definitions(kl8-export PRIVATE
        KL8_MODULE_DIR="$<TARGET_FILE_DIR:kl8-export-window>")
endif()
add_dependencies(kl8-export kl8-export-window)
# The run path names the build directory too, for a bare-name dlopen.
set_target_properties(kl8-export PROPERTIES BUILD_RPATH ${CMAKE_BINARY_DIR})
