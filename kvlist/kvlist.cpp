int kvlist_main(int, char**) { return 0; }
