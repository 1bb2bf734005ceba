/*
 * Holds the table of line speeds and the values a new configuration starts from. Each default goes
 * through the record's set calls, so texts are cut to their field and padded with zeros. Fields
 * the function does not name, such as the directories and network addresses, keep whatever the
 * record held before.
 */
#include "bbsdata/bbs_config.h"

const std::uint16_t config_speeds[SPEED_COUNT] = {300, 1200, 2400, 4800, 9600, 19200, 38400};

void config_set_defaults(bbs_config& cfg) {
    using c = bbs_config;
    cfg.set(c::max_baud, 2400);
    cfg.set(c::com_port, 0);
    cfg.set(c::modem_init, "ATZ|~~~AT&D3V1X4E0F1Q0C1H0M0S0=0S7=30|");
    cfg.set(c::ok_response, "OK");
    cfg.set(c::dial_prefix, "ATDT");
    cfg.set(c::dial_postfix, "|");

    // Rows follow config_speeds, so the fifth row gives 9600 the pair CONNECT 9600 and CONNECT
    // 7200. The last row leaves both strings for 38400 empty.
    static const char* const connects[SPEED_COUNT][2] = {
        {"CONNECT", ""},
        {"CONNECT 1200", ""},
        {"CONNECT 2400", ""},
        {"CONNECT 4800", ""},
        {"CONNECT 9600", "CONNECT 7200"},
        {"CONNECT 14400", "CONNECT 12000"},
        {"", ""},
    };
    for (int s = 0; s < SPEED_COUNT; ++s)
        for (int k = 0; k < 2; ++k) cfg.set(c::connect_string(s, k), connects[s][k]);

    cfg.set(c::ring_string, "RING");
    cfg.set(c::answer_string, "ATA|");
    cfg.set(c::hangup_string, "~~~~+++~~~~ATH0|");
    cfg.set(c::busy_string, "ATM0H1|");

    // The ZOO and ARJ slots get no command here and stay empty in a zero-filled record.
    cfg.set(c::unarc_command(ARC_SLOT_ARC), "ARC2 xo %S %D*.*");
    cfg.set(c::unarc_command(ARC_SLOT_ZIP), "PKUNZIP2 -x -o %S %D");
    cfg.set(c::unarc_command(ARC_SLOT_LZH), "LH2 x %S %D");
    cfg.set(c::arc_command(ARC_SLOT_ARC), "ARC2 a %A %F");
    cfg.set(c::arc_command(ARC_SLOT_ZIP), "PKZIP2 -a %A %F");
    cfg.set(c::arc_command(ARC_SLOT_LZH), "LH2 a %A %F");

    cfg.set(c::new_user_priv, 1);
    cfg.set(c::new_user_minutes, 20);
    cfg.set(c::ask_home_phone, 1);
    cfg.set(c::ask_data_phone, 1);
    cfg.set(c::ask_full_address, 0);
    cfg.set(c::new_user_flags, 0);
    cfg.set(c::new_user_credit, 0);
    cfg.set(c::min_baud, 300);
    cfg.set(c::min_ansi_baud, 1200);
    cfg.set(c::status_line_color, 0);
    cfg.set(c::entry_field_color, 1);
    cfg.set(c::submenu_color, 0);
    cfg.set(c::password_tries, 3);
    cfg.set(c::inactivity_minutes, 5);
    cfg.set(c::yells_per_session, 2);
    cfg.set(c::yell_seconds, 10);
    // Both time windows run from 0:00 to 23:59, the whole day.
    cfg.set(c::yell_start, make_packed_time(0, 0));
    cfg.set(c::yell_end, make_packed_time(23, 59));
    cfg.set(c::download_start, make_packed_time(0, 0));
    cfg.set(c::download_end, make_packed_time(23, 59));
}
