#include "connect/handler_process.h"

namespace vantrel::connect {

int endHandler(HandlerProcess& handler) {
  if (const auto status = handler.waitForEnd(std::chrono::milliseconds{0})) return *status;
  handler.askToEnd();
  if (const auto status = handler.waitForEnd(HandlerGraceTime)) return *status;
  handler.endNow();
  // After a kill the end comes at once; the limit only keeps a wait from lasting for ever.
  return handler.waitForEnd(std::chrono::milliseconds{5000}).value_or(1);
}

}  // namespace vantrel::connect
