int kvadpk_main(int, char**) { return 0; }
