# Localized texts. The typed tree is generated from assets/i18n at build time into its own library,
# app_translations, together with the small runtime it needs; app_logic links it.
set(QUILLMARSH_I18N_DIR ${PROJECT_SOURCE_DIR}/assets/i18n)
# The 29 languages besides English, by locale tag, in AppLocale order.
set(QUILLMARSH_I18N_TAGS am ar az be bn de es fa fr hi hy id it kk ko ky my nl ps pt_BR ru tg tk tr uk ur uz zh_CN zh_TW)
set(QUILLMARSH_I18N_SECTIONS common intro pages components dialogs connection errors)

set(i18n_gen_root ${CMAKE_CURRENT_BINARY_DIR}/i18n_gen)
set(i18n_out ${i18n_gen_root}/gen)
set(i18n_inputs ${QUILLMARSH_I18N_DIR}/en.json)
set(i18n_languages "")
set(i18n_outputs ${i18n_out}/translations.h ${i18n_out}/translations_en.cpp ${i18n_out}/translation_languages.cpp)
foreach(section IN LISTS QUILLMARSH_I18N_SECTIONS)
    list(APPEND i18n_outputs ${i18n_out}/translations_en_${section}.cpp)
endforeach()
foreach(tag IN LISTS QUILLMARSH_I18N_TAGS)
    list(APPEND i18n_languages ${QUILLMARSH_I18N_DIR}/${tag}.json)
endforeach()

add_custom_command(OUTPUT ${i18n_outputs}
    COMMAND i18n_gen --out ${i18n_out} --base ${QUILLMARSH_I18N_DIR}/en.json ${i18n_languages}
    DEPENDS i18n_gen ${i18n_inputs} ${i18n_languages}
    COMMENT "Generating the translations tree"
    VERBATIM)

set(localization_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(app_translations
    ${localization_dir}/app_locale.h ${localization_dir}/app_locale.cpp
    ${localization_dir}/translation_values.h ${localization_dir}/translation_values.cpp
    ${localization_dir}/plural_rules.h ${localization_dir}/plural_rules.cpp
    ${localization_dir}/translation_module.h
    ${i18n_outputs})
target_include_directories(app_translations PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${i18n_gen_root})
target_link_libraries(app_translations
    PUBLIC Qt6::Core QCoro6::Core
    PRIVATE quillmarsh_common)

target_sources(app_logic PRIVATE
    core/localization/translation_loader.h core/localization/translation_loader.cpp
    core/localization/app_locale_utils.h core/localization/app_locale_utils.cpp)
target_link_libraries(app_logic PUBLIC app_translations)
