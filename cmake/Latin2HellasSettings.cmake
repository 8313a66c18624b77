# Build settings that whoever builds the program supplies, and the header that carries them.
# Every address the program, the AppStream data and the package show is on one domain, set
# here: the about box's web and mail lines, the donation page the about box opens (the
# project's site forwards it to the payment service), the homepage and the maintainer. Each
# can be set on its own; left empty, it follows the domain. debian/control, debian/copyright
# and debian/changelog cannot read CMake's cache: they carry the same maintainer and homepage
# by hand, and the packaging test holds them to these values.
set(L2H_DOMAIN "latin2hellas.org" CACHE STRING "The project's domain, which every address below is on")
set(L2H_HOMEPAGE "" CACHE STRING "The project's homepage, https and no trailing slash (empty: https://DOMAIN)")
set(L2H_MAKER_WEBSITE "" CACHE STRING "The web address in the about box (empty: the homepage)")
set(L2H_MAKER_MAIL "" CACHE STRING "The mail address in the about box (empty: maintainers@DOMAIN)")
set(L2H_PAYMENT_HOST "" CACHE STRING "Host of the donation page the about box opens (empty: DOMAIN)")
set(L2H_PAYMENT_ACCOUNT "" CACHE STRING "The maker's account at the payment service (empty: the mail address)")
set(L2H_DEVELOPER_NAME "The Latin2Hellas developers" CACHE STRING "Who makes the program, as software centres show it")
set(L2H_MAINTAINER "" CACHE STRING
    "Name and mail address of the package's maintainer (empty: Latin2Hellas developers <MAIL>)")

# Build folders configured before the addresses followed the domain still hold the old
# placeholders in their cache: those go back to following it.
foreach(l2h_placeholder "L2H_MAKER_WEBSITE=www.example.org" "L2H_MAKER_MAIL=latin2hellas@example.org"
        "L2H_PAYMENT_ACCOUNT=donations@example.org" "L2H_PAYMENT_HOST=payments.example.com")
    string(REPLACE "=" ";" l2h_placeholder "${l2h_placeholder}")
    list(GET l2h_placeholder 0 l2h_name)
    list(GET l2h_placeholder 1 l2h_value)
    if("${${l2h_name}}" STREQUAL "${l2h_value}")
        set_property(CACHE ${l2h_name} PROPERTY VALUE "")
        set(${l2h_name} "")
    endif()
endforeach()

# The AppStream ID, the name of the desktop entry and the icon, which docks match the window
# to: reverse-DNS on the domain, lower case as AppStream asks.
set(L2H_APP_ID org.latin2hellas.latin2hellas)

# The empty ones take their value from the domain; a plain variable of the same name shadows
# the empty cache entry, so that a later -DL2H_DOMAIN=... carries through again.
macro(l2h_default name value)
    if("${${name}}" STREQUAL "")
        set(${name} "${value}")
    endif()
endmacro()
l2h_default(L2H_HOMEPAGE "https://${L2H_DOMAIN}")
l2h_default(L2H_MAKER_WEBSITE "${L2H_HOMEPAGE}")
l2h_default(L2H_MAKER_MAIL "maintainers@${L2H_DOMAIN}")
l2h_default(L2H_PAYMENT_HOST "${L2H_DOMAIN}")
l2h_default(L2H_PAYMENT_ACCOUNT "${L2H_MAKER_MAIL}")
l2h_default(L2H_MAINTAINER "Latin2Hellas developers <${L2H_MAKER_MAIL}>")

# A package must not send its users to a domain reserved for examples (RFC 2606).
if(L2H_PACKAGED)
    foreach(l2h_name L2H_HOMEPAGE L2H_MAKER_WEBSITE L2H_MAKER_MAIL L2H_PAYMENT_HOST
            L2H_PAYMENT_ACCOUNT L2H_MAINTAINER)
        if("${${l2h_name}}" MATCHES "(^|[@./])example\\.(com|net|org)([^A-Za-z0-9.-]|$)")
            message(FATAL_ERROR "${l2h_name} is '${${l2h_name}}', on a domain kept for examples")
        endif()
    endforeach()
    set(L2H_PACKAGED_BOOL true)
else()
    set(L2H_PACKAGED_BOOL false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)
