# The start-up test runs the program itself, found beside the test.
if(TARGET tst_ui_main AND TARGET quorvel-config)
    add_dependencies(tst_ui_main quorvel-config)
endif()
