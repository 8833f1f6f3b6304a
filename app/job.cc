/*
 * Binds the process's own records and platform into a Job by reference.
 */
#include "app/job.h"

namespace karv {

RunExtras g_run_extras;

Job ProcessJob() {
  return Job{g_run_settings, g_job_paths, g_file_info, g_piece_header, Plat(), g_run_extras};
}

}  // namespace karv
