# kl8_platform_sources(<target> <concern>...): adds each concern's platform file to the target,
# <concern>_win32.cpp on Windows and <concern>_posix.cpp elsewhere, from the calling folder.
# The concern's header and portable middle file (<concern>.h, <concern>.cpp) are listed as
# usual; this picks only the platform's own steps.
function(kl8_platform_sources target)
    if(WIN32)
        set(platform win32)
    else()
        set(platform posix)
    endif()
    foreach(concern IN LISTS ARGN)
        set(file ${CMAKE_CURRENT_SOURCE_DIR}/${concern}_${platform}.cpp)
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "kl8_platform_sources: ${target} has no ${concern}_${platform}.cpp")
        endif()
        target_sources(${target} PRIVATE ${file})
    endforeach()
endfunction()
