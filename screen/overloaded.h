// One visitor out of several lambdas, for std::visit over a screen's element kinds: each kind
// gets its own lambda, and a generic one takes the kinds that need nothing.
#pragma once

namespace scr {

template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace scr
