/*
 * Fills the selection by handing the three masks to the local check and copying its answer into
 * the fields, so the rule for combining masks is not repeated here.
 */
#include "stream-host/secure-control/input_selection.hpp"

#include "stream-host/secure-control/impl/local_checks.hpp"

namespace zyl::host {

using platform::Json;

namespace {

// An absent mask travels as JSON null, which stays distinct from 0, a mask naming no device.
Json maskOrNull(std::optional<int> mask) { return mask ? Json(*mask) : Json(); }

}  // namespace

ZYLInputSelection::ZYLInputSelection(int requested, std::optional<int> available, std::optional<int> permission) {
  const Json answer = impl::localCheck(
      impl::LocalCheck::inputs,
      Json{{"requested", requested}, {"available", maskOrNull(available)}, {"permission", maskOrNull(permission)}});
  allowed = answer.at("allowed").get<int>();
  selected = answer.at("selected").get<int>();
  requiresReview = answer.at("review").get<bool>();
}

}  // namespace zyl::host
