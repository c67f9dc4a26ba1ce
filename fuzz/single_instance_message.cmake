# The message a second launch sends the running instance (a QDataStream string list, read as it
# arrives).
# -max_len: the target's split byte and a message one byte over the 1 MiB cap
# (kMaxSingleInstanceMessageBytes), so the oversized refusal is in reach.
quorvex_fuzz_target(single_instance_message MAX_LEN 1048578 LINKS quorvex_single_instance_message)
