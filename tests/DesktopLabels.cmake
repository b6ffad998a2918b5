# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Read by CTest after the layout tests are discovered: the cases that show the
# real window on an X server of their own are "desktop" tests; the others run
# on the offscreen platform and are "unit" tests, which run confined (see
# sandbox.cpp).
foreach(test IN LISTS test_layout_TESTS test_layout_scale2_TESTS)
    if(test MATCHES "(^|\\.)RealWindow\\.")
        set_tests_properties("${test}" PROPERTIES LABELS desktop
            ENVIRONMENT_MODIFICATION "TAMBREL_TEST_UNCONFINED=set:1")
    else()
        set_tests_properties("${test}" PROPERTIES LABELS unit)
    endif()
endforeach()
