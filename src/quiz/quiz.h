// Level runs: the quiz screen, the questions, the answer entry, feedback and scoring.
#pragma once

void run_level(int level);
