// Stand-ins for functions of subsystems that are not built yet.
