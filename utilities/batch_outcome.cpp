/*
 * Turns a batch's outcome into its exit status and its end-of-run texts, and records why the
 * current job failed. note_job_failure keeps the first non-empty cause, and note_out_of_memory
 * logs before calling it. The message builders take zero-based job indices and count from 1.
 */
#include "utilities/batch_outcome.h"

#include "base/status_log.h"

const char unavailable_ssm_message[] =
    "Similarity + SSM is not available without a shape model: job not run";

namespace {

// "2 of 5 jobs failed", as the end of a run says it in the log and on standard error.
std::string failed_jobs_text(std::int64_t failed_jobs, std::int64_t job_count)
{
    return std::to_string(failed_jobs) + " of " + std::to_string(job_count) + " jobs failed";
}

} // namespace

int batch_exit_status(const BatchOutcome& outcome)
{
    // The order of the tests sets precedence: a stopped run outranks failed jobs, which outrank an
    // unwritten log. A finished run with 2 failures and an unwritten log exits with
    // exit_batch_job_failed.
    if (!outcome.finished)
        return exit_batch_stopped;
    if (outcome.failed_jobs > 0)
        return exit_batch_job_failed;
    return outcome.log_unwritten ? exit_batch_log_unwritten : exit_batch_done;
}

void note_job_failure(BatchOutcome& outcome, const std::string& why)
{
    // A cause kept earlier that is empty is replaced, so a later cause with a name can still fill
    // it.
    if (!outcome.job_failed || outcome.job_failure.empty())
        outcome.job_failure = why;
    outcome.job_failed = true;
}

void note_out_of_memory(BatchOutcome& outcome, const std::string& doing)
{
    log_status("Out of memory while " + doing);
    note_job_failure(outcome, "out of memory while " + doing);
}

std::string failed_job_message(std::int64_t job, std::int64_t job_count, const std::string& lr,
                               const std::string& hr, const std::string& why)
{
    // Job 0 of 5 with no cause gives "Job 1 of 5 failed: a.ply (LR) and b.ply (HR)".
    return "Job " + std::to_string(job + 1) + " of " + std::to_string(job_count) +
           " failed: " + lr + " (LR) and " + hr + " (HR)" + (why.empty() ? "" : ": " + why);
}

std::string failed_jobs_summary(std::int64_t failed_jobs, std::int64_t job_count,
                                const std::string& log_path)
{
    return failed_jobs_text(failed_jobs, job_count) + "; see " + log_path;
}

std::string batch_end_message(const BatchOutcome& outcome, std::int64_t job, std::int64_t job_count)
{
    if (!outcome.finished)
        return "Batch stopped at job " + std::to_string(job + 1) + " of " +
               std::to_string(job_count);
    if (outcome.failed_jobs > 0)
        return "Batch finished: " + failed_jobs_text(outcome.failed_jobs, job_count);
    return "Batch finished: every job done";
}
