/*
 * Keeps the commands by name and carries a call from lookup through binding to its reply. An
 * unknown name or a refused argument is answered at once, before any job is queued. Main-thread
 * jobs run and reply inside `dispatch`; the others are wrapped in a task that runs the job on a
 * worker and posts the reply back.
 */
#include "command/dispatcher.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace vantle {

void Dispatcher::add(Command command) {
  // Copied out first, because the command that holds the name is itself moved into the map.
  std::string name = command.name;
  if (!commands_.emplace(std::move(name), std::move(command)).second) {
    throw std::logic_error("command registered twice");
  }
}

void Dispatcher::dispatch(std::string_view name, Json args, Reply reply) {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply(text_failure("command " + std::string(name) + " not found"));
    return;
  }
  const Command& command = found->second;
  ArgReader reader(command.name, args);
  auto job = command.bind(reader);
  if (!job) {
    reply(text_failure(job.error()));
    return;
  }
  if (command.runs_on == RunsOn::main) {
    reply((*job)());
    return;
  }
  Task answered_on_main = [this, name = command.name, job = std::move(*job),
                           reply = std::move(reply)]() mutable {
    // A worker thread has nobody to hand an exception to: it would end the
    // program. It fails the one command instead.
    auto outcome = std::make_shared<Outcome>(text_failure(name + " failed"));
    // The failure text is already in `outcome`, and the assignment happens only once the job has
    // returned, so a throw leaves that text as the answer.
    try {
      *outcome = job();
    } catch (const std::exception&) {
    }
    host_.run_on_main(
        [reply = std::move(reply), outcome]() mutable { reply(std::move(*outcome)); });
  };
  if (command.runs_on == RunsOn::bw_lane) {
    host_.run_on_bw_lane(std::move(answered_on_main));
  } else {
    host_.run_task(std::move(answered_on_main));
  }
}

}  // namespace vantle
