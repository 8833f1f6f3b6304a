#include "app/job.h"

namespace karv {

Job ProcessJob() { return Job{g_run_settings, g_job_paths, g_file_info, g_piece_header, Plat()}; }

}  // namespace karv
