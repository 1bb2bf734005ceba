int kvconf_main(int argc, char** argv);

int main(int argc, char** argv) { return kvconf_main(argc, argv); }
