// The application's command vocabulary: what a command is to the dispatcher
// (a name, the thread it runs on, and a binder that decodes the call's
// arguments into a job or refuses the call), and the one way modules declare
// their commands:
//
//   dispatcher.add(command("vault_search", RunsOn::main,
//                          args(arg::text("query"), arg::optional_non_negative("limit")),
//                          [&context](const std::string& query,
//                                     std::optional<std::uint64_t> limit) { ... }));
//
// The arguments are decoded on the calling thread, in the order listed; the
// first that fails refuses the call with the command layer's text and no
// handler runs. The handler then runs where `RunsOn` says, with the decoded
// values moved into it, and returns what the page gets: a Json value, an
// Outcome, a Result<T> or std::expected<T, std::string>, or nothing (null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "command/arg_reader.h"
#include "core/json.h"
#include "host/reply.h"

namespace vantle {

using Job = std::move_only_function<Outcome()>;

// Where a command's job runs. The main thread never waits for `bw`; a job
// that must wait goes elsewhere.
enum class RunsOn {
  main,  // the main thread, at once
  task,  // a worker; the answer comes back to the main thread
  // The one serial worker on which every `bw` child runs, one at a time, in
  // the order the calls came; the answers come back to the main thread in
  // that same order.
  bw_lane,
};

// Decodes arguments on the calling thread; the job then runs where `runs_on`
// says. A refusal is the command layer's own text and runs no handler.
using BindResult = std::expected<Job, std::string>;
using Binder = std::function<BindResult(ArgReader&)>;

struct Command {
  std::string name;
  RunsOn runs_on = RunsOn::main;
  Binder bind;
};

// The typed argument descriptors. A descriptor names a key and reads it; any
// type with a `type` and a `read(ArgReader&) const` giving
// Decoded<type> can stand in the list.
namespace arg {

template <class T, Decoded<T> (ArgReader::*Read)(std::string_view)>
struct Key {
  using type = T;
  std::string_view key;
  Decoded<T> read(ArgReader& reader) const { return (reader.*Read)(key); }
};

constexpr auto text(std::string_view key) { return Key<std::string, &ArgReader::text>{key}; }
constexpr auto optional_text(std::string_view key) {
  return Key<std::optional<std::string>, &ArgReader::optional_text>{key};
}
constexpr auto secret(std::string_view key) { return Key<SecretString, &ArgReader::secret>{key}; }
constexpr auto optional_secret(std::string_view key) {
  return Key<std::optional<SecretString>, &ArgReader::optional_secret>{key};
}
constexpr auto non_negative(std::string_view key) {
  return Key<std::uint64_t, &ArgReader::non_negative>{key};
}
constexpr auto optional_non_negative(std::string_view key) {
  return Key<std::optional<std::uint64_t>, &ArgReader::optional_non_negative>{key};
}
constexpr auto text_list(std::string_view key) {
  return Key<std::vector<std::string>, &ArgReader::text_list>{key};
}
constexpr auto object(std::string_view key) { return Key<Json, &ArgReader::object>{key}; }
constexpr auto value(std::string_view key) { return Key<Json, &ArgReader::value>{key}; }

}  // namespace arg

template <class... Descriptors>
struct Args {
  std::tuple<Descriptors...> descriptors;
};

template <class... Descriptors>
constexpr Args<Descriptors...> args(Descriptors... descriptors) {
  return Args<Descriptors...>{{descriptors...}};
}

namespace detail {

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class Handler, class Values>
Outcome run_handler(Handler& handler, Values&& values) {
  using Returned = decltype(std::apply(handler, std::forward<Values>(values)));
  if constexpr (std::is_void_v<Returned>) {
    std::apply(handler, std::forward<Values>(values));
    return Json(nullptr);
  } else if constexpr (std::is_same_v<Returned, Outcome>) {
    return std::apply(handler, std::forward<Values>(values));
  } else if constexpr (is_expected<Returned>::value) {
    return to_outcome(std::apply(handler, std::forward<Values>(values)));
  } else {
    return Json(std::apply(handler, std::forward<Values>(values)));
  }
}

// Reads the descriptors from the I-th on into their slots, in order; the
// first refusal stops it.
template <std::size_t I = 0, class... Descriptors, class Slots>
std::optional<std::string> read_from(ArgReader& reader,
                                     const std::tuple<Descriptors...>& descriptors, Slots& slots) {
  if constexpr (I == sizeof...(Descriptors)) {
    return std::nullopt;
  } else {
    auto value = std::get<I>(descriptors).read(reader);
    if (!value) return std::move(value.error());
    std::get<I>(slots).emplace(std::move(*value));
    return read_from<I + 1>(reader, descriptors, slots);
  }
}

// Every descriptor's value in order, or the first refusal.
template <class... Descriptors>
std::expected<std::tuple<typename Descriptors::type...>, std::string> decode_all(
    ArgReader& reader, const std::tuple<Descriptors...>& descriptors) {
  std::tuple<std::optional<typename Descriptors::type>...> slots;
  if (auto refusal = read_from(reader, descriptors, slots)) {
    return std::unexpected(std::move(*refusal));
  }
  return std::apply(
      [](auto&... slot) { return std::tuple<typename Descriptors::type...>(std::move(*slot)...); },
      slots);
}

}  // namespace detail

template <class... Descriptors, class Handler>
Command command(std::string name, RunsOn runs_on, Args<Descriptors...> arguments, Handler handler) {
  return Command{std::move(name), runs_on, [arguments, handler](ArgReader& reader) -> BindResult {
                   auto values = detail::decode_all(reader, arguments.descriptors);
                   if (!values) return std::unexpected(std::move(values.error()));
                   return Job([handler, values = std::move(*values)]() mutable -> Outcome {
                     return detail::run_handler(handler, std::move(values));
                   });
                 }};
}

// A command without arguments.
template <class Handler>
Command command(std::string name, RunsOn runs_on, Handler handler) {
  return command(std::move(name), runs_on, args(), std::move(handler));
}

}  // namespace vantle
