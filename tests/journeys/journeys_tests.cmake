# Journeys: the whole program driven through the X server as a user would.
