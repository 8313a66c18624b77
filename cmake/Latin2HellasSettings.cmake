# Build settings that whoever builds the program supplies, and the header that carries them.
set(L2H_MAKER_WEBSITE "www.example.org" CACHE STRING "The maker's web address shown in the about box")
set(L2H_MAKER_MAIL "latin2hellas@example.org" CACHE STRING "The maker's mail address shown in the about box")
set(L2H_PAYMENT_ACCOUNT "donations@example.org" CACHE STRING "The maker's account at the payment service")
set(L2H_PAYMENT_HOST "payments.example.com" CACHE STRING "Host of the payment service's donation page")
# The project itself, as the package and the software centres name it: the AppStream data
# (homepage, developer, screenshots under the homepage) and the copyright file's contact.
# debian/control and debian/changelog carry the same maintainer and homepage, and the
# packaging test holds them to these values.
set(L2H_HOMEPAGE "https://latin2hellas.org" CACHE STRING "The project's homepage (https, no trailing slash)")
set(L2H_DEVELOPER_NAME "The Latin2Hellas developers" CACHE STRING "Who makes the program, as software centres show it")
set(L2H_MAINTAINER "Latin2Hellas developers <maintainers@latin2hellas.org>" CACHE STRING
    "Name and mail address of the package's maintainer")

if(L2H_PACKAGED)
    set(L2H_PACKAGED_BOOL true)
else()
    set(L2H_PACKAGED_BOOL false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)
