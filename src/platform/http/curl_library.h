#pragma once

#include <curl/curl.h>

#include "platform/error.h"

namespace platform::http {

// The libcurl functions the transport calls. libcurl pulls in dozens of
// shared libraries, so it is opened on the first exchange rather than
// linked: runs that make no exchange start without it.
struct CurlLibrary {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
};

// Opens libcurl once per process and initialises it. Fails with
// "libcurl could not be loaded: <reason>" when the library or one of its
// functions is missing; later calls return the same result.
Result<const CurlLibrary*> LoadCurl();

}  // namespace platform::http
