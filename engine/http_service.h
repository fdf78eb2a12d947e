// What the HTTP stream needs to know of the music service: the script server
// whose answer fills the cookie jar, the home page it names as the Referer,
// and the domain its cookies belong to. The program hands these over at
// start; until then the stream sends no Referer and fetches no cookies.
#pragma once

#include <string>

namespace engine {

struct http_service {
    std::string script;         // url of the script server ("http://host[:port]/...")
    std::string home;           // the Referer's value
    std::string cookie_domain;  // e.g. "kelda.com": its hosts and those below get the cookies
};

void set_http_service(const http_service& service);
http_service get_http_service();

}  // namespace engine
