# The tests of the Windows build. The unit tests are built for Windows and run
# under Wine; the end-to-end and crash tests are built for this machine (a
# build of their own under host/) and drive kvo.exe under Wine from here.
