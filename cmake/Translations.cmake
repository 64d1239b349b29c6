# The program's texts in English: translations/readvirko_en.ts, with the
# Chinese texts of the sources as its source texts.
#
# - The application loads it compiled by lrelease, built into the program
#   (":/i18n/readvirko_en.qm").
# - virkotool, which has no Qt, gets its "Messages" texts as a table made
#   from the same file by translations/text_table.py.
# - `ninja update_translations` runs lupdate over src/ and tools/: new texts
#   come in unfinished, for their English to be written in the file.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(VIRKO_TS_FILE ${CMAKE_SOURCE_DIR}/translations/readvirko_en.ts)
set(VIRKO_LUPDATE_OPTIONS -locations none -no-obsolete -source-language zh_CN -target-language en)

qt_add_lrelease(virko_app TS_FILES ${VIRKO_TS_FILE} NO_GLOBAL_TARGET QM_FILES_OUTPUT_VARIABLE virko_qm_files)
qt_add_resources(virko_app virko_translations PREFIX /i18n BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${virko_qm_files})

set(virko_text_table ${CMAKE_BINARY_DIR}/generated/EnglishTexts.cpp)
add_custom_command(OUTPUT ${virko_text_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/translations/text_table.py ${VIRKO_TS_FILE} ${virko_text_table}
  DEPENDS ${VIRKO_TS_FILE} ${CMAKE_SOURCE_DIR}/translations/text_table.py
  COMMENT "Making virkotool's table of English texts")
target_sources(virkotool PRIVATE tools/TextTable.cpp tools/TextTable.h ${virko_text_table})

add_custom_target(update_translations
  COMMAND Qt6::lupdate ${VIRKO_LUPDATE_OPTIONS} src tools -ts ${VIRKO_TS_FILE}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Collecting the texts of src/ and tools/ into the translation file"
  VERBATIM)
