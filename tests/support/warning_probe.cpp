// Built by the warnings_fail_the_build test only: its unused variable must stop the build.
int warningProbe()
{
    int unused = 0;
    return 1;
}
