# Installing: where the assets are found, and a real `cmake --install` into a temporary
# prefix whose program proves it finds them (the .deb itself: packaging/check-package.sh).
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_packaging_install.cpp quorvel_packaging)
target_compile_definitions(tst_packaging_install PRIVATE
    QUORVEL_CMAKE_COMMAND="${CMAKE_COMMAND}" QUORVEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
foreach(target quorvel-config quorvel-sim quorvel-cli quorvel_assets quorvel_man)
    if(TARGET ${target})
        add_dependencies(tst_packaging_install ${target})
    endif()
endforeach()
