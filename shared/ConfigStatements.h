/*
 * SQL text kept as constants, with no code around it. The SYSTEMS statements address a single row
 * by ID, and :OLD_ID names the key a row had before an edit. The CONFIG update, delete and refresh
 * have no where clause and act on the whole table. Parameters are named with a leading colon, and
 * GeneratorSql is filled in printf-style before it is run.
 */
#pragma once

namespace ludora {

// The statements both programs run against the configuration file, line by
// line as they are stored with the forms.

inline constexpr const char* QrySystemsSelect = "select * from SYSTEMS\n"
                                                "order by DISPLAYNAME";

// Names the same table as DtsConfigSelect, because unquoted SQL names ignore case.
inline constexpr const char* QryConfigSelect = "select * from config";

// The same text as QrySystemsSelect; changing one does not change the other.
inline constexpr const char* DtsSystemsSelect = "select * from SYSTEMS\n"
                                                "order by DISPLAYNAME";

// Lists the same seven columns that the update and refresh use, each bound from a parameter of its
// own name. ID is among them, so the key comes from the caller.
inline constexpr const char* DtsSystemsInsert =
    "insert into SYSTEMS\n"
    "  (CLOSE_USING_WM_CLOSE, COMMANDLINE, DISPLAYNAME, ID, ROMEXTENSIONS, ROMFOLDER, \n"
    "   WORKINGDIR)\n"
    "values\n"
    "  (:CLOSE_USING_WM_CLOSE, :COMMANDLINE, :DISPLAYNAME, :ID, :ROMEXTENSIONS, \n"
    "   :ROMFOLDER, :WORKINGDIR)";

// ID is both set and matched: :ID carries the new key and :OLD_ID the one the row had, so an edit
// can change a row's key.
inline constexpr const char* DtsSystemsModify = "update SYSTEMS\n"
                                                "set\n"
                                                "  CLOSE_USING_WM_CLOSE = :CLOSE_USING_WM_CLOSE,\n"
                                                "  COMMANDLINE = :COMMANDLINE,\n"
                                                "  DISPLAYNAME = :DISPLAYNAME,\n"
                                                "  ID = :ID,\n"
                                                "  ROMEXTENSIONS = :ROMEXTENSIONS,\n"
                                                "  ROMFOLDER = :ROMFOLDER,\n"
                                                "  WORKINGDIR = :WORKINGDIR\n"
                                                "where\n"
                                                "  ID = :OLD_ID";

// Keyed by :OLD_ID, like the update, so the row is found by the key it was read with.
inline constexpr const char* DtsSystemsDelete = "delete from SYSTEMS\n"
                                                "where\n"
                                                "  ID = :OLD_ID";

// Re-reads one row by :ID, its current key, for example after an update that changed ID. It reads
// the insert's seven columns in another order.
inline constexpr const char* DtsSystemsRefresh = "Select \n"
                                                 "  ID,\n"
                                                 "  DISPLAYNAME,\n"
                                                 "  ROMEXTENSIONS,\n"
                                                 "  COMMANDLINE,\n"
                                                 "  WORKINGDIR,\n"
                                                 "  ROMFOLDER,\n"
                                                 "  CLOSE_USING_WM_CLOSE\n"
                                                 "from SYSTEMS \n"
                                                 "where\n"
                                                 "  ID = :ID";

inline constexpr const char* DtsConfigSelect = "select * from CONFIG";

// The same eleven columns as the update and refresh, each bound from the parameter of its own
// name.
inline constexpr const char* DtsConfigInsert =
    "insert into CONFIG\n"
    "  (DISABLE_MOUSE_CURSOR, GUI_BG_COLOR, GUI_LIST_FONT_COLOR, GUI_TITLE_FONT_COLOR, \n"
    "   HEIGHT, JOY_CLOSE, JOY_ENTER, JOY_ESC, JOY_PGDN, JOY_PGUP, WIDTH)\n"
    "values\n"
    "  (:DISABLE_MOUSE_CURSOR, :GUI_BG_COLOR, :GUI_LIST_FONT_COLOR, :GUI_TITLE_FONT_COLOR, \n"
    "   :HEIGHT, :JOY_CLOSE, :JOY_ENTER, :JOY_ESC, :JOY_PGDN, :JOY_PGUP, :WIDTH)";

// No where clause on purpose: the settings are written into every row.
inline constexpr const char* DtsConfigModify = "update CONFIG\n"
                                               "set\n"
                                               "  DISABLE_MOUSE_CURSOR = :DISABLE_MOUSE_CURSOR,\n"
                                               "  GUI_BG_COLOR = :GUI_BG_COLOR,\n"
                                               "  GUI_LIST_FONT_COLOR = :GUI_LIST_FONT_COLOR,\n"
                                               "  GUI_TITLE_FONT_COLOR = :GUI_TITLE_FONT_COLOR,\n"
                                               "  HEIGHT = :HEIGHT,\n"
                                               "  JOY_CLOSE = :JOY_CLOSE,\n"
                                               "  JOY_ENTER = :JOY_ENTER,\n"
                                               "  JOY_ESC = :JOY_ESC,\n"
                                               "  JOY_PGDN = :JOY_PGDN,\n"
                                               "  JOY_PGUP = :JOY_PGUP,\n"
                                               "  WIDTH = :WIDTH";

// With no where clause and no parameters, this removes every CONFIG row.
inline constexpr const char* DtsConfigDelete = "delete from CONFIG";

// Has no key to match, unlike DtsSystemsRefresh, so it returns every row with these eleven columns
// in this order.
inline constexpr const char* DtsConfigRefresh = "Select \n"
                                                "  WIDTH,\n"
                                                "  HEIGHT,\n"
                                                "  JOY_ENTER,\n"
                                                "  JOY_ESC,\n"
                                                "  JOY_PGUP,\n"
                                                "  JOY_PGDN,\n"
                                                "  JOY_CLOSE,\n"
                                                "  DISABLE_MOUSE_CURSOR,\n"
                                                "  GUI_TITLE_FONT_COLOR,\n"
                                                "  GUI_LIST_FONT_COLOR,\n"
                                                "  GUI_BG_COLOR\n"
                                                "from CONFIG ";

// printf-style: generator name, increment.
inline constexpr const char* GeneratorSql = "SELECT GEN_ID(%s, %d) FROM RDB$DATABASE";
// Fills GeneratorSql's %s. With increment 1 the text becomes SELECT GEN_ID(GEN_SYSTEMS, 1) FROM
// RDB$DATABASE, which advances the generator by one and returns the new value as the single row of
// that one-row system table. The name is pasted into the text, not bound as a parameter.
inline constexpr const char* SystemsGenerator = "GEN_SYSTEMS";

// Values of a settings row made from scratch; joystick columns stay NULL.
inline constexpr int DefaultWidth = 800;
inline constexpr int DefaultHeight = 600;
inline constexpr int DefaultDisableMouseCursor = 1;
// The color defaults are plain ints whose top byte is zero, so each one stays positive in a 32-bit
// int.
inline constexpr int DefaultTitleFontColor = 0x0000FFFF;
inline constexpr int DefaultListFontColor = 0x00FFFFFF;
inline constexpr int DefaultBgColor = 0x00808080;

} // namespace ludora
