# Packs an installed Windows program folder into the Windows Installer package, with wixl and
# msibuild (msitools). The msi target of cmake/WindowsInstaller.cmake runs it; so does
# scripts/ci-package.sh, to make a later version of the same folder for the upgrade check.
#
#   cmake -D VERSION=0.1.0 -D PROGRAM_FOLDER=stage -D WXS=calendar-dials.wxs -D OUTPUT=x.msi \
#         [-D WIXL=wixl] [-D MSIBUILD=msibuild] [-D WIXL_HEAT=wixl-heat] -P cmake/pack_msi.cmake
#
# The dial sets of the other languages and the catalogues of messages are listed from the
# folder itself by wixl-heat, one component a file, into the LanguageFiles group that the
# package's feature takes: the list of languages lives in data/dials/languages.txt and
# po/LINGUAS, not in the package's source too. The light and dark sets stay in the .wxs, whose
# component codes earlier versions were installed with.

foreach(required VERSION PROGRAM_FOLDER WXS OUTPUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "pack_msi.cmake needs -D ${required}=...")
    endif()
endforeach()
if(NOT WIXL)
    set(WIXL wixl)
endif()
if(NOT MSIBUILD)
    set(MSIBUILD msibuild)
endif()
if(NOT WIXL_HEAT)
    set(WIXL_HEAT wixl-heat)
endif()

# A fixed namespace, so that each version has a product code of its own and keeps it across
# rebuilds: Windows Installer then treats a later version as an upgrade of the one installed,
# and the same version built again as the same product.
string(UUID productCode NAMESPACE AA817199-A301-45EA-977C-A9B4088262EE
       NAME "calendar-dials ${VERSION}" TYPE SHA1 UPPER)

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${PROGRAM_FOLDER} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pack_msi.cmake: ${ARGN} failed: ${status}")
    endif()
endfunction()

set(partial ${OUTPUT}.partial)
file(REMOVE ${partial})
file(GLOB_RECURSE languageFiles RELATIVE ${PROGRAM_FOLDER} LIST_DIRECTORIES false
     ${PROGRAM_FOLDER}/dial-sets/* ${PROGRAM_FOLDER}/locale/*)
list(FILTER languageFiles EXCLUDE REGEX "^dial-sets/(light|dark)/")
list(SORT languageFiles)
if(NOT languageFiles)
    message(FATAL_ERROR "pack_msi.cmake: ${PROGRAM_FOLDER} has no dial sets of other languages and no catalogues")
endif()
list(JOIN languageFiles "\n" languageList)
set(languageWxs ${OUTPUT}.languages.wxs)
file(WRITE ${languageWxs}.list "${languageList}\n")
execute_process(COMMAND ${WIXL_HEAT} --directory-ref INSTALLDIR --component-group LanguageFiles
                        --var var.Stage -p "" --win64
                INPUT_FILE ${languageWxs}.list OUTPUT_FILE ${languageWxs}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pack_msi.cmake: wixl-heat failed: ${status}")
endif()
# wixl reads the File sources relative to the folder it runs in.
run(${WIXL} -a x64 -D Version=${VERSION} -D ProductCode=${productCode} -D Stage=. -D Win64=yes
    -o ${partial} ${WXS} ${languageWxs})
file(REMOVE ${languageWxs} ${languageWxs}.list)
# What wixl has no attribute for. The placement file and the dial pictures in use are never
# overwritten (NeverOverwrite, 128, beside the 64-bit bit, 256), so that an upgrade keeps the
# user's own.
set(companions Placement MonthDial DayDial28 DayDial29 DayDial30 DayDial31 WeekdayDial)
list(JOIN companions "' OR Component = '" companionCondition)
run(${MSIBUILD} ${partial} -q
    "UPDATE Component SET Attributes = 384 WHERE Component = '${companionCondition}'")
# wixl writes its HKMU root as 4; Windows Installer's root that follows ALLUSERS is -1.
run(${MSIBUILD} ${partial} -q "UPDATE Registry SET Root = -1 WHERE Root = 4")
file(RENAME ${partial} ${OUTPUT})
