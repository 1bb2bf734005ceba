int kvconf_main(int, char**) { return 0; }
