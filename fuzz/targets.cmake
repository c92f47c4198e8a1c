# One fuzz target per parser: <name>_fuzz.cpp, its saved inputs in corpus/<name>/.
set(VANTLE_FUZZ_TARGETS json_event_reader item_list totp_source url accelerator preferences)
