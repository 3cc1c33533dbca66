// Stands in for the libcurl transport at link time: the harnesses that link
// this file never open a connection; every exchange takes the next answer
// of the queue set by fuzz::SetTransportAnswers.
#include <memory>

#include "fuzz/support.h"

namespace fuzz {

void SetTransportAnswers(std::vector<std::string> answers) {
  CurrentTransport() = std::make_shared<QueueTransport>(std::move(answers));
}

}  // namespace fuzz

namespace platform::http {

std::shared_ptr<Transport> NewTransport(const TransportOptions& /*options*/) {
  return fuzz::CurrentTransport();
}

std::shared_ptr<Transport> DefaultTransport() { return fuzz::CurrentTransport(); }

}  // namespace platform::http
