int dummy_check_unit = 0;
