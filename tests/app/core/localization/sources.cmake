# A small Russian table, generated like the real language modules, shows the per-key fallback to English.
set(texts_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/texts_fixture)
add_custom_command(OUTPUT ${texts_fixture_dir}/translation_languages.cpp
    COMMAND i18n_gen --out ${texts_fixture_dir} --base ${PROJECT_SOURCE_DIR}/assets/i18n/en.json
            --languages-only --namespace fixture ${CMAKE_CURRENT_LIST_DIR}/fixtures/ru.json
    DEPENDS i18n_gen ${PROJECT_SOURCE_DIR}/assets/i18n/en.json ${CMAKE_CURRENT_LIST_DIR}/fixtures/ru.json
    COMMENT "Generating the Russian fixture translations"
    VERBATIM)

list(APPEND TEXTS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/translations_tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/translations_lookup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plural_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_locale_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/language_fallback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/i18n_gen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toolkit_translations_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/language_files_test.cpp
    ${texts_fixture_dir}/translation_languages.cpp)
